# Which of the file calls that differ between POSIX systems this one has.
# Each found call becomes a ZENTHARO_HAVE_... definition of `source`; where
# a call is missing the program takes a portable way.
include(CheckCXXSymbolExists)
include(CheckStructHasMember)

function(zentharo_posix_features target source)
  set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE -D_DARWIN_C_SOURCE)
  set(CMAKE_REQUIRED_QUIET ON)
  set(found "")
  if(NOT ZENTHARO_PORTABLE_POSIX)
    # Linux: a rename that keeps an existing name, and a writeback hint.
    check_cxx_symbol_exists(renameat2 "fcntl.h;stdio.h" ZENTHARO_HAVE_RENAMEAT2)
    check_cxx_symbol_exists(RENAME_NOREPLACE "fcntl.h;stdio.h" ZENTHARO_HAVE_RENAME_NOREPLACE)
    if(ZENTHARO_HAVE_RENAMEAT2 AND ZENTHARO_HAVE_RENAME_NOREPLACE)
      list(APPEND found RENAMEAT2)
    endif()
    check_cxx_symbol_exists(sync_file_range "fcntl.h" ZENTHARO_HAVE_SYNC_FILE_RANGE)
    if(ZENTHARO_HAVE_SYNC_FILE_RANGE)
      list(APPEND found SYNC_FILE_RANGE)
    endif()
    # A file with no name, to learn whether the folder takes a new file;
    # and a flush of the data without the times.
    check_cxx_symbol_exists(O_TMPFILE "fcntl.h" ZENTHARO_HAVE_O_TMPFILE)
    if(ZENTHARO_HAVE_O_TMPFILE)
      list(APPEND found O_TMPFILE)
    endif()
    check_cxx_symbol_exists(fdatasync "unistd.h" ZENTHARO_HAVE_FDATASYNC)
    if(ZENTHARO_HAVE_FDATASYNC)
      list(APPEND found FDATASYNC)
    endif()
    # The folder's record lock held by the open file, not by the process.
    check_cxx_symbol_exists(F_OFD_SETLK "fcntl.h" ZENTHARO_HAVE_OFD_LOCKS)
    if(ZENTHARO_HAVE_OFD_LOCKS)
      list(APPEND found OFD_LOCKS)
    endif()
  endif()
  # macOS: the same rename under another name, and a flush through the
  # drive's own cache.
  check_cxx_symbol_exists(renamex_np "stdio.h" ZENTHARO_HAVE_RENAMEX_NP)
  check_cxx_symbol_exists(RENAME_EXCL "stdio.h" ZENTHARO_HAVE_RENAME_EXCL)
  if(ZENTHARO_HAVE_RENAMEX_NP AND ZENTHARO_HAVE_RENAME_EXCL AND NOT "RENAMEAT2" IN_LIST found)
    list(APPEND found RENAMEX_NP)
  endif()
  check_cxx_symbol_exists(F_FULLFSYNC "fcntl.h" ZENTHARO_HAVE_F_FULLFSYNC)
  if(ZENTHARO_HAVE_F_FULLFSYNC)
    list(APPEND found F_FULLFSYNC)
  endif()
  # The modification time in nanoseconds: st_mtim in POSIX, st_mtimespec on macOS.
  check_struct_has_member("struct stat" st_mtim "sys/stat.h" ZENTHARO_HAVE_ST_MTIM LANGUAGE CXX)
  check_struct_has_member("struct stat" st_mtimespec "sys/stat.h" ZENTHARO_HAVE_ST_MTIMESPEC
                          LANGUAGE CXX)
  if(ZENTHARO_HAVE_ST_MTIM)
    list(APPEND found ST_MTIM)
  elseif(ZENTHARO_HAVE_ST_MTIMESPEC)
    list(APPEND found ST_MTIMESPEC)
  endif()

  set(definitions "")
  foreach(name IN LISTS found)
    list(APPEND definitions ZENTHARO_HAVE_${name})
  endforeach()
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY
               COMPILE_DEFINITIONS ${definitions})
  string(REPLACE ";" ", " shown "${found}")
  if(ZENTHARO_PORTABLE_POSIX)
    message(STATUS "File calls (portable build, without the Linux-only ones): ${shown}")
  else()
    message(STATUS "File calls: ${shown}")
  endif()
endfunction()
