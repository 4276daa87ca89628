# talvo_client: ClientApp, frame update, chrome, settings page, message log.
# Included by ui/CMakeLists.txt, which sets _client_sources.
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui stb)

# Embedded images: each ui/assets/*.png becomes a byte array at build time.
file(GLOB _asset_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/*.png)
set(_assets_cpp ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
string(JOIN "|" _asset_list ${_asset_files})
add_custom_command(
  OUTPUT ${_assets_cpp}
  COMMAND ${CMAKE_COMMAND} -DOUT=${_assets_cpp} -DFILES=${_asset_list}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/assets/embed.cmake
  DEPENDS ${_asset_files} ${CMAKE_CURRENT_SOURCE_DIR}/assets/embed.cmake
  VERBATIM)

add_library(talvo_client STATIC ${_client_sources} ${_assets_cpp})
target_include_directories(talvo_client PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(talvo_client PUBLIC talvo_base PkgConfig::IMGUI SDL2::SDL2 OpenGL::GL)
foreach(lib talvo_core talvo_proto talvo_runtime talvo_platform talvo_audio talvo_accounts)
  if(TARGET ${lib})
    target_link_libraries(talvo_client PUBLIC ${lib})
  endif()
endforeach()
target_compile_definitions(talvo_client PUBLIC TALVO_VERSION_TEXT="${PROJECT_VERSION}")

add_executable(talvo ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(talvo PRIVATE talvo_client)
