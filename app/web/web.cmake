# The web front end: the game as build-web/morva.js and morva.wasm (with
# its worker script and the packed assets, morva.data), and its page
# build-web/index.html (app/web/index.html).
set(MORVA_WEB_OUT "${CMAKE_SOURCE_DIR}/build-web" CACHE PATH "Where the page and its files go")
file(GLOB MORVA_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/*.cpp)
# The simulated SDKs' overlay is the desktop's own (it draws into the draw
# list and needs no SDL), as are the
# desktop input's window-free parts, shared by the page's input.
list(APPEND MORVA_WEB_SOURCES ${CMAKE_SOURCE_DIR}/app/desktop/sim_overlay.cpp
  ${CMAKE_SOURCE_DIR}/app/desktop/input_mapping.cpp ${CMAKE_SOURCE_DIR}/app/desktop/control_taps.cpp
  ${CMAKE_SOURCE_DIR}/app/desktop/control_input.cpp)
add_executable(morva_web ${MORVA_WEB_SOURCES})
target_link_libraries(morva_web PRIVATE morva_app morva_render_gl)
# The page loads morva.js where the browser gives threads (cross-origin
# isolation) and morva-st.js, the build without them, where it does not.
if(MORVA_WEB_THREADS)
  set(MORVA_WEB_NAME morva)
else()
  set(MORVA_WEB_NAME morva-st)
endif()
set_target_properties(morva_web PROPERTIES OUTPUT_NAME ${MORVA_WEB_NAME} SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${MORVA_WEB_OUT}")
target_link_options(morva_web PRIVATE
  -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0 -lidbfs.js
  -sINITIAL_MEMORY=268435456 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0
  # The renderer's GL is WebGL 2 (OpenGL ES 3.0), nothing older.
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS']"
  "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets")
if(MORVA_WEB_THREADS)
  # The engine's threads (background workers, the log file's writer, the
  # simulated SDKs' event pump) come from a pool made when the page loads:
  # a thread asked for later starts at once, without waiting for the page's
  # event loop. That needs the cross-origin isolation headers (SharedArrayBuffer).
  target_link_options(morva_web PRIVATE -sENVIRONMENT=web,worker -Wno-pthreads-mem-growth
    -sPTHREAD_POOL_SIZE=12)
else()
  target_link_options(morva_web PRIVATE -sENVIRONMENT=web)
endif()
set_property(TARGET morva_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/index.html)
configure_file(${CMAKE_SOURCE_DIR}/app/web/index.html ${MORVA_WEB_OUT}/index.html COPYONLY)
