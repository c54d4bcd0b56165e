# The libraries stand on floors: engine, common, services, report, resources, app. A library's
# include root holds its own folder only; the folders below reach it through the libraries it
# links, so an include of a folder above does not resolve and fails the build.
function(corvane_floor target folder)
  set(root "${CMAKE_BINARY_DIR}/floors/${target}")
  file(MAKE_DIRECTORY "${root}")
  # Made again at every configure, so a build folder never keeps a link into another checkout.
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
