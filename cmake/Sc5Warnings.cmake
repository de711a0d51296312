# Warnings are errors on every target of the project.
add_library(sc5_warnings INTERFACE)
target_compile_options(sc5_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
