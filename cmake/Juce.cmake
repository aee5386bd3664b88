# JUCE from Debian's juce-modules-source (7.0.5), compiled once into a static
# library that the processor, the editor, the plug-in module and the tests share.
# On macOS JUCE compiles its Objective-C++ sources, uses its own image codecs and the
# system's frameworks (each JUCE module names the frameworks it links).
find_package(JUCE 7.0.5 CONFIG REQUIRED)
if(NOT APPLE)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GRAVLIN_FREETYPE REQUIRED IMPORTED_TARGET freetype2 fontconfig)
  pkg_check_modules(GRAVLIN_XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
endif()

add_library(gravlin_juce STATIC)
target_link_libraries(gravlin_juce
  PRIVATE
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_gui_extra
    juce::juce_recommended_config_flags)
if(APPLE)
  target_link_libraries(gravlin_juce PUBLIC
    "-framework AppKit" "-framework Cocoa" "-framework Foundation" "-framework IOKit"
    "-framework QuartzCore" "-framework CoreVideo" "-framework CoreAudio" "-framework CoreMIDI"
    "-framework AudioToolbox" "-framework Accelerate" "-framework CoreAudioKit"
    "-framework DiscRecording" "-framework WebKit" "-weak_framework Metal" "-weak_framework MetalKit")
else()
  target_link_libraries(gravlin_juce PUBLIC
    PNG::PNG JPEG::JPEG ZLIB::ZLIB PkgConfig::GRAVLIN_FREETYPE
    ${CMAKE_DL_LIBS} pthread)
  # Nothing linked with JUCE forks the host or runs a shell in it: every program and module that
  # links gravlin_juce sends these calls to the failing stand-ins in platform/linux/NoFork.cpp
  # (part of this library, so each link that has the references finds them). A program that
  # never runs in a host and starts processes of its own by these calls (a test that runs the
  # artwork generator through JUCE's ChildProcess; libFuzzer's -fork, -jobs and -merge) sets its
  # property GRAVLIN_STARTS_PROCESSES.
  target_sources(gravlin_juce PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/linux/NoFork.cpp)
  target_link_options(gravlin_juce INTERFACE
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:GRAVLIN_STARTS_PROCESSES>>>:-Wl,--wrap=fork;-Wl,--wrap=vfork;-Wl,--wrap=system>")
  # Nor does it change the process's locale: JUCE's key handling switches it around every key
  # it decodes. The changes land in platform/linux/ProcessLocale.cpp and change nothing.
  target_sources(gravlin_juce PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/linux/ProcessLocale.cpp)
  target_link_options(gravlin_juce INTERFACE -Wl,--wrap=setlocale)
  # Its key handling then reads a key's text in that locale, often "C": the text comes from the
  # key's symbol instead, in UTF-8 (platform/linux/KeyText.cpp, with libxkbcommon's table).
  target_sources(gravlin_juce PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/linux/KeyText.cpp)
  target_link_libraries(gravlin_juce PUBLIC PkgConfig::GRAVLIN_XKBCOMMON)
endif()

target_compile_definitions(gravlin_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_DARK_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_XSHM=1
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_AU=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_FLAC=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_JACK=0
  JUCE_ALSA=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# A plug-in lives in the host's process and leaves its open-file limit alone. Without this,
# a static initialiser of juce_core lowers both the soft and the hard limit to 8192 as soon as
# the module is loaded. With 0 it only asks once for an unlimited count, which Linux refuses
# (no open-file limit may exceed fs.nr_open), and changes nothing.
target_compile_definitions(gravlin_juce PUBLIC JUCE_PREFERRED_MAX_FILE_HANDLES=0)

# Consumers see JUCE's headers and settings but do not compile its sources again.
# The build-type macros must match: JUCE's debug classes carry extra members.
target_include_directories(gravlin_juce SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_compile_definitions(gravlin_juce PUBLIC
  JUCE_MODULE_AVAILABLE_juce_audio_basics=1
  JUCE_MODULE_AVAILABLE_juce_audio_devices=1
  JUCE_MODULE_AVAILABLE_juce_audio_formats=1
  JUCE_MODULE_AVAILABLE_juce_audio_processors=1
  JUCE_MODULE_AVAILABLE_juce_audio_utils=1
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_data_structures=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1
  JUCE_MODULE_AVAILABLE_juce_gui_basics=1
  JUCE_MODULE_AVAILABLE_juce_gui_extra=1
  $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)
if(NOT APPLE)
  target_compile_definitions(gravlin_juce PUBLIC LINUX=1)
endif()
