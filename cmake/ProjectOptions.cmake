# One interface target that every target of the project links: warnings and sanitizers.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra)

# The sanitizers' builds: -O1 keeps the instrumented code small and quick, line
# tables (-g1) are all that their stack traces need.
if(FWLOG_SANITIZE OR FWLOG_TSAN)
  target_compile_options(project_options INTERFACE -O1 -g1)
endif()

if(FWLOG_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(project_options INTERFACE ${_san})
  target_link_options(project_options INTERFACE ${_san})
endif()

if(FWLOG_TSAN)
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(project_options INTERFACE ${_tsan})
  target_link_options(project_options INTERFACE ${_tsan})
endif()
