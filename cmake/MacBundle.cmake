# The macOS form of a CLAP module: a plug-in bundle <output>.clap (Contents/MacOS/<output>,
# Contents/Info.plist, Contents/PkgInfo) for x86_64 and macOS 11 or later, exporting
# clap_entry and nothing else. Configure on macOS with -DGRAVLIN_TESTS=OFF -DGRAVLIN_BENCH=OFF:
# the tests and benchmarks run on Linux only.
get_filename_component(GRAVLIN_MAC_DIR ${CMAKE_CURRENT_LIST_DIR}/../platform/mac ABSOLUTE)
set(GRAVLIN_MAC_DIR ${GRAVLIN_MAC_DIR} CACHE INTERNAL "")

function(gravlin_clap_bundle target output)
  set(pkginfo ${CMAKE_CURRENT_BINARY_DIR}/${target}_bundle/PkgInfo)
  file(WRITE ${pkginfo} "BNDL????")
  target_sources(${target} PRIVATE ${pkginfo})
  set_source_files_properties(${pkginfo} PROPERTIES MACOSX_PACKAGE_LOCATION .)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output}
    BUNDLE TRUE
    BUNDLE_EXTENSION clap
    PREFIX ""
    SUFFIX ""
    MACOSX_BUNDLE_INFO_PLIST ${GRAVLIN_MAC_DIR}/Info.plist.in
    MACOSX_BUNDLE_BUNDLE_NAME ${output}
    MACOSX_BUNDLE_GUI_IDENTIFIER com.korvelaudio.gravlin
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
    MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
    MACOSX_BUNDLE_COPYRIGHT "KORVEL AUDIO"
    XCODE_ATTRIBUTE_WRAPPER_EXTENSION clap
    XCODE_ATTRIBUTE_LIBRARY_STYLE Bundle
    XCODE_ATTRIBUTE_GENERATE_PKGINFO_FILE YES
    OSX_ARCHITECTURES x86_64
    CXX_VISIBILITY_PRESET hidden
    OBJCXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${GRAVLIN_MAC_DIR}/exports.txt)
  target_link_options(${target} PRIVATE
    -Wl,-exported_symbols_list,${GRAVLIN_MAC_DIR}/exports.txt
    -Wl,-dead_strip)
  target_link_libraries(${target} PRIVATE "-framework AppKit")
  gravlin_warnings(${target})
endfunction()
