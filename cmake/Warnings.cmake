set(ZW_WARNINGS -Wall -Wextra -Werror=return-type)
if(WIN32)
  # Self-contained programs: no libstdc++/winpthread DLLs next to them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

# Applies our warning set to a target of this project.
function(zw_warnings target)
  target_compile_options(${target} PRIVATE ${ZW_WARNINGS})
endfunction()
