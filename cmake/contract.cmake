# faultdemo's contract, tests/expected/contract.json: what every watcher must
# see. Read at configure time, with string(JSON).
#
#   include(contract)
#   faultdemo_contract_header(OUT)
#       writes OUT, a C++ header of the contract's values for the tests
#       (namespace contract), and reconfigures when the JSON changes.
#   faultdemo_contract_facts(TARGET)
#       adds the target faultdemo_contract (in ALL where
#       FAULTDEMO_CONTRACT_FACTS is on): the contract with this build's own
#       facts, ${CMAKE_BINARY_DIR}/contract.json, made from the built TARGET.
#   faultdemo_contract_install(TARGET DESTINATION)
#       installs the contract, with the facts of the installed TARGET, as
#       DESTINATION/contract.json.
#
# The facts are read from the binary by cmake/contract_facts.cmake with the
# toolchain's binutils (objdump, nm, readelf), which CMake found beside the
# compiler; only the builds that install, package or test need them.

set(FAULTDEMO_CONTRACT ${CMAKE_CURRENT_LIST_DIR}/../tests/expected/contract.json)
cmake_path(NORMAL_PATH FAULTDEMO_CONTRACT)
set(faultdemo_contract_facts_script ${CMAKE_CURRENT_LIST_DIR}/contract_facts.cmake)

function(faultdemo_contract_header out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${FAULTDEMO_CONTRACT})
  file(READ ${FAULTDEMO_CONTRACT} json)
  set(body "")
  macro(emit_string name value)
    string(REPLACE "\\" "\\\\" escaped "${value}")
    string(REPLACE "\"" "\\\"" escaped "${escaped}")
    string(APPEND body "inline const std::string ${name} = \"${escaped}\";\n")
  endmacro()
  # The last index of the array at these keys of the contract.
  macro(last_index out)
    string(JSON count LENGTH "${json}" ${ARGN})
    math(EXPR ${out} "${count} - 1")
  endmacro()
  macro(emit_number name value)
    string(APPEND body "inline constexpr double ${name} = ${value};\n")
  endmacro()
  macro(emit_int name value)
    string(APPEND body "inline constexpr int ${name} = ${value};\n")
  endmacro()

  string(APPEND body "\n// The four texts.\n")
  foreach(text main_heartbeat thread1_announces thread2_announces thread2_heartbeat)
    string(JSON value GET "${json}" texts ${text})
    emit_string(${text} "${value}")
  endforeach()

  string(APPEND body "\n// The threads, by their bodies, and the workers in the order started.\n")
  last_index(last threads)
  set(started "")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" threads ${i} name)
    string(JSON body_name GET "${json}" threads ${i} body)
    string(JSON order GET "${json}" threads ${i} started)
    if(body_name STREQUAL "main")
      emit_string(main_thread "${name}")
    else()
      string(REGEX REPLACE "_proc$" "" short ${body_name})
      emit_string(${short}_name "${name}")
      emit_string(${short}_body "${body_name}")
      list(APPEND started "${order}:${name}")
    endif()
  endforeach()
  list(SORT started COMPARE NATURAL)
  list(TRANSFORM started REPLACE "^[0-9]+:(.*)$" "\"\\1\"")
  list(JOIN started ", " started)
  string(APPEND body "inline const std::vector<std::string> workers_started = {${started}};\n")
  string(JSON value GET "${json}" process_name)
  emit_string(process_name "${value}")

  string(APPEND body "\n// The timing windows.\n")
  string(JSON value GET "${json}" windows at_once_ms 1)
  emit_number(at_once_max_ms ${value})
  string(JSON value GET "${json}" windows about low_factor)
  emit_number(about_low_factor ${value})
  string(JSON value GET "${json}" windows about extra_ms)
  emit_number(about_extra_ms ${value})

  string(APPEND body "\n// The fault and the functions a watcher names.\n")
  string(JSON value GET "${json}" fault function)
  emit_string(fault_function "${value}")
  string(JSON value GET "${json}" fault access)
  emit_string(fault_access "${value}")
  string(JSON value GET "${json}" fault address)
  emit_string(fault_address "${value}")
  string(APPEND body "struct Symbol {\n  const char* plain;\n  const char* demangled;\n  const char* mangled;\n};\n")
  last_index(last fault symbols)
  set(symbols "")
  foreach(i RANGE ${last})
    string(JSON name MEMBER "${json}" fault symbols ${i})
    string(JSON demangled GET "${json}" fault symbols ${name} demangled)
    string(JSON mangled GET "${json}" fault symbols ${name} mangled)
    string(APPEND body "inline constexpr Symbol ${name}_symbol{\"${name}\", \"${demangled}\", \"${mangled}\"};\n")
    list(APPEND symbols ${name}_symbol)
  endforeach()
  list(JOIN symbols ", " symbols)
  string(APPEND body "inline constexpr Symbol symbols[] = {${symbols}};\n")

  string(APPEND body "\n// Per platform: the store's length and what an emulator that runs the\n// build writes when the guest faults (\"\" where it writes nothing).\n")
  string(APPEND body "struct Platform {\n  const char* id;\n  int store_length;\n  const char* emulator_says;\n};\n")
  last_index(last platforms)
  set(rows "")
  foreach(i RANGE ${last})
    string(JSON id GET "${json}" platforms ${i} id)
    string(JSON length GET "${json}" platforms ${i} store_length)
    string(JSON says ERROR_VARIABLE none GET "${json}" platforms ${i} emulator_says)
    if(none)
      set(says "")
    endif()
    string(APPEND rows "    {\"${id}\", ${length}, \"${says}\"},\n")
  endforeach()
  string(APPEND body "inline constexpr Platform platforms[] = {\n${rows}};\n")
  string(APPEND body [[
// The row of the platform with this id ("linux-armhf", ...), or nullptr.
inline const Platform* platform(const std::string& id) {
  for (const Platform& row : platforms) {
    if (id == row.id) {
      return &row;
    }
  }
  return nullptr;
}
]])

  string(APPEND body "\n// How a run ends.\n")
  string(JSON value GET "${json}" exit fault signal)
  emit_int(fault_signal ${value})
  string(JSON value GET "${json}" exit fault shell_status)
  emit_int(fault_shell_status ${value})
  string(JSON value GET "${json}" exit wine_without_crash_debugger)
  emit_int(wine_exit_status ${value})
  string(JSON value GET "${json}" exit thread_cannot_start)
  emit_int(cannot_start_exit_status ${value})
  string(JSON value GET "${json}" exit stderr_thread_cannot_start)
  emit_string(cannot_start_form "${value}")
  string(APPEND body [[
// The standard error line of a thread that cannot start.
inline std::string cannot_start(const std::string& thread,
                                const std::string& reason) {
  std::string line = cannot_start_form;
  line.replace(line.find("{thread}"), 8, thread);
  line.replace(line.find("{strerror}"), 10, reason);
  return line;
}
]])

  string(APPEND body "\n// The contract itself, for what reads it at run time.\n")
  emit_string(json_path "${FAULTDEMO_CONTRACT}")
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Made by cmake/contract.cmake from tests/expected/contract.json: the
// contract every watcher of faultdemo checks. Edit the JSON, not this.
#pragma once

#include <string>
#include <vector>

namespace contract {
${body}
}  // namespace contract
" @ONLY)
endfunction()

# Where this toolchain's binutils are, for contract_facts.cmake.
function(faultdemo_contract_tools out)
  set(tools "")
  foreach(tool OBJDUMP NM READELF)
    if(CMAKE_${tool})
      list(APPEND tools "-D${tool}=${CMAKE_${tool}}")
    endif()
  endforeach()
  set(${out} "${tools}" PARENT_SCOPE)
endfunction()

option(FAULTDEMO_CONTRACT_FACTS
  "Write the contract with this build's facts to the build tree" ${BUILD_TESTING})

function(faultdemo_contract_facts target)
  faultdemo_contract_tools(tools)
  set(out ${CMAKE_BINARY_DIR}/contract.json)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}>
            -DCONTRACT=${FAULTDEMO_CONTRACT} -DOUT=${out} ${tools}
            -P ${faultdemo_contract_facts_script}
    DEPENDS ${target} ${FAULTDEMO_CONTRACT} ${faultdemo_contract_facts_script}
    COMMENT "Reading this build's facts into contract.json")
  if(FAULTDEMO_CONTRACT_FACTS)
    add_custom_target(faultdemo_contract ALL DEPENDS ${out})
  else()
    add_custom_target(faultdemo_contract DEPENDS ${out})
  endif()
endfunction()

function(faultdemo_contract_install target destination)
  faultdemo_contract_tools(tools)
  set(binary "$<TARGET_FILE_NAME:${target}>")
  install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    message(STATUS \"Installing: \${root}/${destination}/contract.json\")
    file(MAKE_DIRECTORY \"\${root}/${destination}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\"
        \"-DBINARY=\${root}/bin/${binary}\" \"-DCONTRACT=${FAULTDEMO_CONTRACT}\"
        \"-DOUT=\${root}/${destination}/contract.json\" ${tools}
        -P \"${faultdemo_contract_facts_script}\"
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR \"reading the facts of bin/${binary} failed\")
    endif()
  ")
endfunction()
