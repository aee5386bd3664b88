# GRAVLIN_SANITIZE=address,undefined (or thread) instruments every target of this build.
set(GRAVLIN_SANITIZE "" CACHE STRING "Sanitizers to enable, e.g. address,undefined")
if(GRAVLIN_SANITIZE)
  add_compile_options(-fsanitize=${GRAVLIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${GRAVLIN_SANITIZE})
endif()
