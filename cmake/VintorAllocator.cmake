# The allocator the program runs with. On Linux the program (and the benchmarks that stand for
# it) link mimalloc ahead of the C library, so that every malloc of the process, the SIP stack's
# included, is mimalloc's. The stack parses each SIP header with a fresh parser that takes and
# frees a 264 kB block of tokens among many small blocks; glibc's allocator spends about half
# of a message's parse in its free lists (merging small freed blocks whenever the big one goes
# back), mimalloc a fraction of that. Tests keep glibc's: some of them read its counters.
option(VINTOR_MIMALLOC "Link the program with mimalloc as its allocator (Linux)" ON)
if(VINTOR_MIMALLOC AND UNIX AND NOT APPLE)
  find_package(mimalloc 2.0 REQUIRED)
endif()

set(CMAKE_LINK_LIBRARY_USING_VINTOR_KEPT
    "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_VINTOR_KEPT_SUPPORTED TRUE)

# Makes `target` (an executable) allocate with mimalloc where the option is on.
function(vintor_use_program_allocator target)
  if(TARGET mimalloc AND VINTOR_MIMALLOC AND UNIX AND NOT APPLE)
    # Kept even though nothing names it (its malloc replaces the C library's), and listed
    # before the libraries that allocate.
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:VINTOR_KEPT,mimalloc>")
    target_compile_definitions(${target} PRIVATE VINTOR_MIMALLOC=1)
    set_target_properties(${target} PROPERTIES VINTOR_ALLOCATOR mimalloc)
  endif()
endfunction()
