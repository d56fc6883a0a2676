# The web front end: the game as build-web/morva.js and morva.wasm (with
# its worker script and the packed assets, morva.data), and its page
# build-web/index.html (app/web/index.html).
set(MORVA_WEB_OUT "${CMAKE_SOURCE_DIR}/build-web" CACHE PATH "Where the page and its files go")
file(GLOB MORVA_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/*.cpp)
# The desktop input's window-free parts, shared by the page's input.
list(APPEND MORVA_WEB_SOURCES ${CMAKE_SOURCE_DIR}/app/desktop/input_mapping.cpp
  ${CMAKE_SOURCE_DIR}/app/desktop/control_taps.cpp)
add_executable(morva_web ${MORVA_WEB_SOURCES})
target_link_libraries(morva_web PRIVATE morva_app)
set_target_properties(morva_web PROPERTIES OUTPUT_NAME morva SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${MORVA_WEB_OUT}")
# The engine's threads (background workers, the log file's writer, the
# simulated SDKs' event pump) come from a pool made when the page loads:
# a thread asked for later starts at once, without waiting for the page's
# event loop. That needs the cross-origin isolation headers (SharedArrayBuffer).
target_link_options(morva_web PRIVATE
  -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0 -lidbfs.js -sENVIRONMENT=web,worker
  -sINITIAL_MEMORY=268435456 -sALLOW_MEMORY_GROWTH=1 -Wno-pthreads-mem-growth
  -sPTHREAD_POOL_SIZE=12 -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS']"
  "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets")
set_property(TARGET morva_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/index.html)
configure_file(${CMAKE_SOURCE_DIR}/app/web/index.html ${MORVA_WEB_OUT}/index.html COPYONLY)
