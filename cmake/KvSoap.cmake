# SOAP bindings generated at build time with Debian's soapcpp2 (package gsoap) against the
# libgsoapssl++ runtime (package libgsoap-dev), the build of the runtime with OpenSSL, so that
# an https endpoint works. Its defines (WITH_OPENSSL and the others) shape the soap context,
# so the generated code and every user of the context compile with them. Nothing generated
# is committed.

find_program(KV_SOAPCPP2 soapcpp2 REQUIRED)
pkg_check_modules(GSOAPXX REQUIRED IMPORTED_TARGET gsoapssl++)

# kv_soap_bindings(<target> HEADER <interface.h> SERVICE <name> [SOURCES ...] [DEPS ...])
# Runs soapcpp2 on the interface header and builds a static library from the generated
# serializers, the C++ proxy "<name>Proxy" (derived from the soap context) and the
# namespace table, plus any own SOURCES. The generated headers are public (as system
# headers, so that their warnings never reach our code); the generated WSDL and schemas
# stay in the build tree under <target>_GENERATED_DIR for tests that compare them.
function(kv_soap_bindings target)
  cmake_parse_arguments(A "" "HEADER;SERVICE" "SOURCES;DEPS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(gen_sources ${out}/soapC.cpp ${out}/soap${A_SERVICE}Proxy.cpp)
  set(gen_headers ${out}/soapH.h ${out}/soapStub.h ${out}/soap${A_SERVICE}Proxy.h ${out}/${A_SERVICE}.nsmap)
  set(gen_docs ${out}/${A_SERVICE}.wsdl)
  # -i proxy derived from soap, -C client side only, -L no client/server libraries,
  # -x no sample messages.
  add_custom_command(
    OUTPUT ${gen_sources} ${gen_headers} ${gen_docs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${KV_SOAPCPP2} -i -C -L -x -d${out} ${A_HEADER}
    DEPENDS ${A_HEADER}
    COMMENT "soapcpp2: generating the bindings of ${A_SERVICE}"
    VERBATIM)
  kv_quiet_sources(${gen_sources})
  add_library(${target} STATIC ${gen_sources} ${gen_headers} ${A_SOURCES})
  target_include_directories(${target} SYSTEM PUBLIC ${out})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC PkgConfig::GSOAPXX ${A_DEPS} PRIVATE kv_warnings)
  # The runtime library refers to the global namespace table and to the generated element,
  # header and fault functions, which live in objects of this archive; a program whose own
  # code needs none of them would otherwise leave them out and fail to link.
  target_link_options(${target} INTERFACE "LINKER:--undefined=namespaces" "LINKER:--undefined=soap_getelement")
  set(${target}_GENERATED_DIR ${out} PARENT_SCOPE)
  set_property(TARGET ${target} PROPERTY KV_SOAP_GENERATED_DIR ${out})
endfunction()
