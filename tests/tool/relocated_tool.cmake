# The built tool copied with its libraries and data to another directory, in the build tree's
# layout (tools/qelvoae, the libraries one level up, the data at DATA_FROM_BIN from tools/), as when
# a build tree is moved: it must load the copied libraries and read the copied data, not those of
# the build tree.
#   cmake -DTOOL= -DLIBS=a;b -DDATA_DIR= -DDATA_FROM_BIN= -DSCENE= -DTUNING= -DWORK= [-DEMULATOR=]
#         -P relocated_tool.cmake
set(tree ${WORK}/moved-build)
cmake_path(ABSOLUTE_PATH DATA_FROM_BIN BASE_DIRECTORY ${tree}/tools NORMALIZE OUTPUT_VARIABLE data)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree}/tools ${data})
file(COPY ${TOOL} DESTINATION ${tree}/tools)
file(COPY ${LIBS} DESTINATION ${tree} FOLLOW_SYMLINK_CHAIN)
file(COPY ${DATA_DIR}/ DESTINATION ${data})
# A bundled scene other than the build tree's: the default run shows which data the tool read.
file(COPY_FILE ${SCENE} ${data}/scenes/default.json)
get_filename_component(tool_name ${TOOL} NAME)
set(moved ${EMULATOR} ${tree}/tools/${tool_name})

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nexited ${rc}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# What the dynamic loader resolves, without running the tool. Under qemu's user-mode emulator the
# variable must reach the emulated loader (QEMU_SET_ENV), not the emulator's own.
set(trace LD_TRACE_LOADED_OBJECTS=1)
if(EMULATOR)
  set(trace QEMU_SET_ENV=${trace})
endif()
run(loaded ${CMAKE_COMMAND} -E env ${trace} ${moved})
foreach(lib libQelvoAEV2.so libhilog_ndk.so)
  if(NOT loaded MATCHES "${lib}[.0-9]* => ${tree}/")
    message(FATAL_ERROR "the moved tool does not load ${lib} from ${tree}:\n${loaded}")
  endif()
endforeach()

# A record without the names of the files it was read from, which differ between the trees.
function(plan out record)
  string(JSON r REMOVE "${record}" tuning)
  string(JSON r REMOVE "${r}" source)
  set(${out} "${r}" PARENT_SCOPE)
endfunction()

run(moved_default ${moved} run --json)
run(expected ${moved} run --tuning ${TUNING} --scene ${SCENE} --json)
run(build_default ${EMULATOR} ${TOOL} run --json)
# The tool names the files from its own real path.
file(REAL_PATH ${data} real_data)
string(JSON moved_tuning GET "${moved_default}" tuning)
string(JSON moved_scene GET "${moved_default}" source scene)
if(NOT moved_tuning STREQUAL "${real_data}/tuning/typical.xml" OR NOT moved_scene STREQUAL "${real_data}/scenes/default.json")
  message(FATAL_ERROR "the moved tool's default run did not read the realistic tuning and the scene of its own "
                      "bundled data (${real_data}): tuning '${moved_tuning}', scene '${moved_scene}'")
endif()
plan(moved_plan "${moved_default}")
plan(expected_plan "${expected}")
plan(build_plan "${build_default}")
if(NOT moved_plan STREQUAL expected_plan)
  message(FATAL_ERROR "the moved tool's default run is not that of its own bundled data:\n${moved_default}")
endif()
if(moved_plan STREQUAL build_plan)
  message(FATAL_ERROR "the test scene gives the same plan as the bundled one: it cannot tell them apart")
endif()
file(REMOVE_RECURSE ${tree})
message(STATUS "moved tool: libraries and bundled data found beside it")
