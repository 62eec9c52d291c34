# Writes faultdemo's contract with the facts of one built binary added as
# "build", so that a crash reporter's test can check a report against the
# very binary that faulted, without its symbols:
#
#   cmake -DBINARY=faultdemo[.exe] -DCONTRACT=contract.json -DOUT=out.json
#         [-DOBJDUMP=...] [-DNM=...] [-DREADELF=...] -P contract_facts.cmake
#
#   build.file_format        as objdump names it ("elf64-x86-64", "pei-x86-64")
#   build.platform           the contract's platform row it belongs to
#   build.offset_is          "address" (ELF: as the binary's symbols give it)
#                            or "rva" (PE: from the image base)
#   build.fault_instruction  offset, bytes (hex, in file order), length, text
#   build.fault_at_zero      start, end (one past the last byte), size
#   build.build_id           ELF: the GNU build ID, hex; PE: null
#   build.codeview           PE: {"guid": "{...}", "age": N}, or null where
#                            the executable has no CodeView (RSDS) record
#   build.image_base         PE: the image base the RVAs are counted from
#
# Addresses and offsets are hex strings ("0x1360"). The tools are GNU
# binutils'; where the toolchain's objdump is LLVM's, the host's GNU objdump
# reads the file (it reads ELF and PE alike). A PE file without a symbol
# table (lld keeps a MinGW build's symbols in its PDB) gets fault_at_zero's
# range from the PDB beside it, through llvm-pdbutil.

foreach(var BINARY CONTRACT OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "contract_facts.cmake needs -D${var}=...")
  endif()
endforeach()

function(gnu_tool var name)
  set(tool "${${var}}")
  if(tool)
    execute_process(COMMAND ${tool} --version OUTPUT_VARIABLE version
                    ERROR_QUIET RESULT_VARIABLE result)
    if(result EQUAL 0 AND version MATCHES "^GNU ")
      return()
    endif()
  endif()
  find_program(found_${name} ${name})
  if(NOT found_${name})
    message(FATAL_ERROR "reading ${BINARY}'s facts needs ${name} (Debian package binutils)")
  endif()
  set(${var} "${found_${name}}" PARENT_SCOPE)
endfunction()
gnu_tool(OBJDUMP objdump)

function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE error
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}): ${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(hex out value)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(TOLOWER "${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

run(headers ${OBJDUMP} -h ${BINARY})
if(NOT headers MATCHES "file format ([^\n]+)\n")
  message(FATAL_ERROR "objdump names no file format for ${BINARY}")
endif()
set(format "${CMAKE_MATCH_1}")
set(platforms_by_format
  "elf64-x86-64=linux-x86_64" "elf64-littleaarch64=linux-aarch64"
  "pei-x86-64=windows-x86_64" "pei-i386=windows-i686")
set(platform "${format}")
foreach(pair IN LISTS platforms_by_format)
  if(pair MATCHES "^${format}=(.*)$")
    set(platform "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(pe FALSE)
set(image_base 0)
if(format MATCHES "^pe")
  set(pe TRUE)
  run(private ${OBJDUMP} -p ${BINARY})
  if(NOT private MATCHES "\nImageBase[ \t]+([0-9a-fA-F]+)")
    message(FATAL_ERROR "objdump gives no ImageBase for ${BINARY}")
  endif()
  set(image_base "0x${CMAKE_MATCH_1}")
endif()

# The address of section N, counted from 1 in objdump -h's order.
function(section_address out number)
  math(EXPR index "${number} - 1")
  if(NOT headers MATCHES "\n +${index} [^ ]+ +[0-9a-f]+ +([0-9a-f]+)")
    message(FATAL_ERROR "no section ${number} in ${BINARY}")
  endif()
  set(${out} "0x${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# fault_at_zero's range, as virtual addresses.
file(READ ${CONTRACT} contract)
string(JSON fault_function GET "${contract}" fault function)
string(JSON mangled GET "${contract}" fault symbols ${fault_function} mangled)
run(symbols ${OBJDUMP} -t ${BINARY})
set(start "")
string(REPLACE "\n" ";" symbol_lines "${symbols}")
foreach(line IN LISTS symbol_lines)
  # ELF: "0000000000001350 g     F .text  0000000000000018  _Z13fault_at_zerov"
  if(line MATCHES "^([0-9a-f]+) .* F [^ \t]+[ \t]+([0-9a-f]+)[ \t]+${mangled}$")
    set(start "0x${CMAKE_MATCH_1}")
    math(EXPR end "0x${CMAKE_MATCH_1} + 0x${CMAKE_MATCH_2}")
  # COFF: "[ 55](sec  1)(fl 0x00)(ty   20)(scl   2) (nx 1) 0x0000000000000620 _Z13fault_at_zerov"
  #   (the value counted from the start of its section; i386 names carry
  #   a leading underscore)
  elseif(line MATCHES "\\(sec +([0-9]+)\\).*\\(ty +20\\).* 0x([0-9a-f]+) _?${mangled}$")
    set(value ${CMAKE_MATCH_2})
    section_address(section_start ${CMAKE_MATCH_1})
    math(EXPR start "${section_start} + 0x${value}")
  endif()
endforeach()
if(pe AND start STREQUAL "")
  # No symbol table: the PDB's S_GPROC32 of fault_at_zero, "addr = S:OFF,
  # code size = N", section S counted from 1 in objdump -h's order.
  get_filename_component(dir ${BINARY} DIRECTORY)
  get_filename_component(stem ${BINARY} NAME_WE)
  find_program(PDBUTIL llvm-pdbutil)
  if(PDBUTIL AND EXISTS ${dir}/${stem}.pdb)
    run(pdb ${PDBUTIL} dump -symbols ${dir}/${stem}.pdb)
    if(pdb MATCHES "S_GPROC32 [^\n]*`${fault_function}`\n[^\n]*addr = ([0-9]+):([0-9]+), code size = ([0-9]+)")
      set(section ${CMAKE_MATCH_1})
      set(offset ${CMAKE_MATCH_2})
      set(size ${CMAKE_MATCH_3})
      section_address(section_start ${section})
      math(EXPR start "${section_start} + ${offset}")
      math(EXPR end "${start} + ${size}")
    endif()
  endif()
endif()
if(start STREQUAL "")
  message(FATAL_ERROR "no ${fault_function} (${mangled}) in ${BINARY}")
endif()
if(NOT DEFINED end)
  # COFF symbols have no size: the function ends where the next one starts.
  run(sorted ${OBJDUMP} -d --start-address=${start} ${BINARY})
  string(REGEX MATCHALL "\n([0-9a-f]+) <[^>\n]+>:" starts "${sorted}")
  list(LENGTH starts count)
  if(count LESS 2)
    message(FATAL_ERROR "cannot tell where ${fault_function} ends in ${BINARY}")
  endif()
  list(GET starts 1 next)
  string(REGEX REPLACE "^\n([0-9a-f]+) .*$" "0x\\1" end "${next}")
  math(EXPR end "${end}")
endif()

# The store: the first instruction in that range that writes 0 through a
# register, as objdump shows it (AT&T syntax on x86).
run(code ${OBJDUMP} -d --start-address=${start} --stop-address=${end} ${BINARY})
string(REPLACE "\n" ";" code_lines "${code}")
set(store "")
foreach(line IN LISTS code_lines)
  if(line MATCHES "^ *([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$")
    if(NOT store STREQUAL "")
      break()
    endif()
    set(address "0x${CMAKE_MATCH_1}")
    set(bytes "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "[ \t]+" " " text "${CMAKE_MATCH_3}")
    string(STRIP "${text}" text)
    if(text MATCHES "^movl \\$0x0,\\(%[re][a-z0-9]+\\)$" OR
       text MATCHES "^str w(zr|[0-9]+), \\[x[0-9]+\\]$" OR
       text MATCHES "^str r[0-9]+, \\[r[0-9]+(, #0)?\\]$" OR
       text MATCHES "^sw zero,0\\([a-z0-9]+\\)$")
      set(store "${address}")
      set(store_bytes "${bytes}")
      set(store_text "${text}")
    endif()
  elseif(NOT store STREQUAL "" AND line MATCHES "^ *[0-9a-f]+:\t([0-9a-f ]+)$")
    # objdump continues a long instruction's bytes on the next line.
    string(APPEND store_bytes " ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(store STREQUAL "")
  message(FATAL_ERROR "no store of 0 through a register in ${fault_function} of ${BINARY}")
endif()
string(STRIP "${store_bytes}" store_bytes)
string(REGEX REPLACE " +" ";" words "${store_bytes}")
# objdump shows x86 code byte by byte, but Arm, AArch64 and RISC-V code as
# the instruction's value, a word of 2 or 4 bytes: those little-endian words
# are turned back into bytes as the file holds them.
set(byte_list "")
foreach(word IN LISTS words)
  string(LENGTH "${word}" digits)
  set(word_bytes "")
  while(digits GREATER 0)
    math(EXPR digits "${digits} - 2")
    string(SUBSTRING "${word}" ${digits} 2 byte)
    list(APPEND word_bytes ${byte})
  endwhile()
  list(APPEND byte_list ${word_bytes})
endforeach()
list(JOIN byte_list " " store_bytes)
list(LENGTH byte_list length)

# Counted as the format counts: ELF as the symbols give it, PE from the
# image base.
math(EXPR store "${store} - ${image_base}")
math(EXPR start "${start} - ${image_base}")
math(EXPR end "${end} - ${image_base}")
math(EXPR size "${end} - ${start}")
hex(store ${store})
hex(start ${start})
hex(end ${end})

string(JSON facts SET "{}" file_format "\"${format}\"")
string(JSON facts SET "${facts}" platform "\"${platform}\"")
get_filename_component(binary_name ${BINARY} NAME)
string(JSON facts SET "${facts}" binary "\"${binary_name}\"")
if(pe)
  string(JSON facts SET "${facts}" offset_is "\"rva\"")
  hex(base ${image_base})
  string(JSON facts SET "${facts}" image_base "\"${base}\"")
else()
  string(JSON facts SET "${facts}" offset_is "\"address\"")
endif()
string(JSON facts SET "${facts}" fault_instruction
  "{\"offset\": \"${store}\", \"bytes\": \"${store_bytes}\", \"length\": ${length}, \"text\": \"${store_text}\"}")
string(JSON facts SET "${facts}" ${fault_function}
  "{\"start\": \"${start}\", \"end\": \"${end}\", \"size\": ${size}}")

if(pe)
  string(JSON facts SET "${facts}" build_id null)
  if(private MATCHES "format RSDS signature ([0-9a-f]+) age ([0-9]+)")
    set(age ${CMAKE_MATCH_2})
    string(TOUPPER "${CMAKE_MATCH_1}" s)
    string(REGEX REPLACE "^(........)(....)(....)(....)(............)$"
           "{\\1-\\2-\\3-\\4-\\5}" guid "${s}")
    string(JSON facts SET "${facts}" codeview "{\"guid\": \"${guid}\", \"age\": ${age}}")
  else()
    string(JSON facts SET "${facts}" codeview null)
  endif()
else()
  if(NOT DEFINED READELF OR NOT READELF)
    find_program(READELF readelf)
  endif()
  set(build_id null)
  if(READELF)
    run(notes ${READELF} -n ${BINARY})
    if(notes MATCHES "Build ID: ([0-9a-f]+)")
      set(build_id "\"${CMAKE_MATCH_1}\"")
    endif()
  endif()
  string(JSON facts SET "${facts}" build_id ${build_id})
endif()

string(JSON contract SET "${contract}" build "${facts}")
file(WRITE ${OUT} "${contract}\n")
