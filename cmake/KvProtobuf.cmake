# kv_proto_library(<name> PROTOS <file.proto>...)
# A static library of C++ classes that Debian's protoc generates at build time from the listed
# .proto files (lite runtime). The generated headers are included by their file name, e.g.
# "Im.User.pb.h". Files that import each other must be listed in one call.
find_package(Protobuf REQUIRED)

function(kv_proto_library name)
  cmake_parse_arguments(A "" "" "PROTOS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_gen)
  file(MAKE_DIRECTORY ${out})
  set(srcs)
  set(hdrs)
  set(abs)
  foreach(p ${A_PROTOS})
    get_filename_component(full ${p} ABSOLUTE)
    get_filename_component(dir ${full} DIRECTORY)
    get_filename_component(fname ${full} NAME)
    string(REGEX REPLACE "\\.proto$" "" stem ${fname})
    list(APPEND srcs ${out}/${stem}.pb.cc)
    list(APPEND hdrs ${out}/${stem}.pb.h)
    list(APPEND abs ${full})
  endforeach()
  add_custom_command(
    OUTPUT ${srcs} ${hdrs}
    COMMAND protobuf::protoc --cpp_out=${out} -I ${dir} ${abs}
    DEPENDS ${abs} protobuf::protoc
    COMMENT "protoc ${name}"
    VERBATIM)
  add_library(${name} STATIC ${srcs})
  # Generated code is not held to the project's warning set.
  target_include_directories(${name} SYSTEM PUBLIC ${out})
  target_link_libraries(${name} PUBLIC protobuf::libprotobuf-lite)
endfunction()
