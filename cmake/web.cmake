# The WebAssembly build (emcmake cmake -DVARNOK_WEB_DEPS=DIR): the libraries come from DIR, which
# scripts/web.sh fills with Debian's sources compiled to WebAssembly, under the same target names
# the native build gets from find_package and pkg-config, so the rest of the build is the same.
#   VARNOK_WEB_TARGET=node     the headless game and the tests, for node (the real file system)
#   VARNOK_WEB_TARGET=browser  the page: the window host on WebGL 2, SDL2 and OpenAL in the browser
set(VARNOK_WEB_DEPS "" CACHE PATH "Folder of the libraries compiled to WebAssembly")
set(VARNOK_WEB_TARGET node CACHE STRING "node or browser")
if(NOT EXISTS ${VARNOK_WEB_DEPS}/lib/libsqlite3.a)
  message(FATAL_ERROR "VARNOK_WEB_DEPS (${VARNOK_WEB_DEPS}) holds no libraries: scripts/web.sh builds them")
endif()

# C++ exceptions are part of the engine's error handling: compiled in and caught everywhere.
add_compile_options(-fexceptions)
# Its clang finds the coroutine traits only in std::experimental (compat.h), and says so each time.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576)

function(varnok_web_lib target)
  add_library(${target} INTERFACE IMPORTED)
  set(libs)
  foreach(l ${ARGN})
    list(APPEND libs ${VARNOK_WEB_DEPS}/lib/lib${l}.a)
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VARNOK_WEB_DEPS}/include
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

add_library(Threads::Threads INTERFACE IMPORTED)  # one thread: nothing to link
varnok_web_lib(SQLite::SQLite3 sqlite3)
varnok_web_lib(nlohmann_json::nlohmann_json)
varnok_web_lib(CLI11::CLI11)
varnok_web_lib(PkgConfig::RE2 re2)
varnok_web_lib(PkgConfig::BULLET BulletSoftBody BulletDynamics BulletCollision LinearMath)
set_property(TARGET PkgConfig::BULLET APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${VARNOK_WEB_DEPS}/include/bullet)
varnok_web_lib(GTest::gtest gtest)
varnok_web_lib(GTest::gtest_main gtest_main)
set(GTest_FOUND ON)

if(VARNOK_WEB_TARGET STREQUAL "browser")
  varnok_web_lib(PkgConfig::SDL2 SDL2)
  set_property(TARGET PkgConfig::SDL2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${VARNOK_WEB_DEPS}/include/SDL2)
  varnok_web_lib(PkgConfig::FREETYPE freetype)
  set_property(TARGET PkgConfig::FREETYPE APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    ${VARNOK_WEB_DEPS}/include/freetype2)
  varnok_web_lib(PkgConfig::TINYGLTF tinygltf)
  varnok_web_lib(PkgConfig::STB)
  add_library(OpenGL::GL INTERFACE IMPORTED)  # WebGL 2 (OpenGL ES 3.0) through emscripten's GL layer
  set_target_properties(OpenGL::GL PROPERTIES INTERFACE_LINK_OPTIONS "-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2")
  add_library(PkgConfig::OPENAL INTERFACE IMPORTED)  # emscripten's own OpenAL on Web Audio
  set_target_properties(PkgConfig::OPENAL PROPERTIES INTERFACE_LINK_OPTIONS "-lopenal")
  set(SDL2_FOUND ON)
  set(OPENGL_FOUND ON)
  set(FREETYPE_FOUND ON)
  set(OPENAL_FOUND ON)
  set(TINYGLTF_FOUND ON)
  set(STB_FOUND ON)
  set(VARNOK_WEB_PAGE ON)  # the program is the page's; no tests, benchmarks or fuzz replays
else()
  # Node: the game reads and writes the machine's own files, as natively.
  add_link_options(-sNODERAWFS=1 -sEXIT_RUNTIME=1 --pre-js ${CMAKE_SOURCE_DIR}/src/host/web/node_pre.js)
endif()

# The page: the game's program as varnok.js + varnok.wasm + varnok.data (the assets and the two
# fonts, with their licences, at the paths the game looks in), beside the files of web/ and a
# service worker whose cache is named after what it caches.
function(varnok_web_page target)
  set(assets ${CMAKE_SOURCE_DIR}/assets)
  set(dejavu /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
  set(bebas /usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf)
  set(packed)
  foreach(dir data models scenes sounds textures ui)
    list(APPEND packed "SHELL:--preload-file ${assets}/${dir}@/assets/${dir}")
  endforeach()
  list(APPEND packed "SHELL:--preload-file ${assets}/LICENSES.md@/assets/LICENSES.md"
    "SHELL:--exclude-file ${assets}/ui/app_icon_*")  # the page's icons, not the game's
  foreach(font ${dejavu} ${bebas})
    if(NOT EXISTS ${font})
      message(FATAL_ERROR "${font} is missing: scripts/web.sh installs fonts-dejavu-core and fonts-bebas-neue")
    endif()
    list(APPEND packed "SHELL:--preload-file ${font}@${font}")
  endforeach()
  foreach(licence /usr/share/doc/fonts-dejavu-core/copyright /usr/share/doc/fonts-bebas-neue/copyright)
    list(APPEND packed "SHELL:--preload-file ${licence}@${licence}")
  endforeach()
  target_link_options(${target} PRIVATE ${packed} -lidbfs.js "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/host/web/browser_pre.js"
    -sENVIRONMENT=web -sINITIAL_MEMORY=67108864 -sEXPORTED_RUNTIME_METHODS=ccall,FS)
  file(GLOB_RECURSE packedFiles CONFIGURE_DEPENDS ${assets}/data/* ${assets}/models/* ${assets}/scenes/*
    ${assets}/sounds/* ${assets}/textures/* ${assets}/ui/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${packedFiles} ${CMAKE_SOURCE_DIR}/src/host/web/browser_pre.js)
  target_compile_definitions(${target} PRIVATE VARNOK_IN_BROWSER=1)
  # Every build: the copies are cheap, and the worker's cache name must follow any change.
  add_custom_target(${target}_page ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/web -DASSETS=${assets} -DOUT=$<TARGET_FILE_DIR:${target}>
            -P ${CMAKE_SOURCE_DIR}/cmake/web_page.cmake
    DEPENDS ${target} COMMENT "The page's files and its service worker")
endfunction()
