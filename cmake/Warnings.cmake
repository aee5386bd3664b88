# Warnings for our own targets only; JUCE's sources keep their own settings.
function(gravlin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# The engine relies on NaN checks: make sure nobody sneaks fast-math in.
foreach(flag CMAKE_CXX_FLAGS CMAKE_C_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO)
  if("${${flag}}" MATCHES "fast-math|finite-math-only|-O[f]ast")
    message(FATAL_ERROR "${flag} enables fast-math; Gravlin must be built with IEEE semantics")
  endif()
endforeach()
