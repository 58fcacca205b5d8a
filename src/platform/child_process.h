// The programs the register hands work to, each in a process of its own so that the register
// stays a static program without a heap: talvor-export prints, talvor-import matches a
// statement for the review. Found beside the running program, installed with it.
#pragma once

#include <cstddef>

// The program called name in the folder of the running program, into out; false when it is
// not there or cannot be run.
bool findProgramBeside(const char* name, char* out, std::size_t size);

// Starts program with arguments (null-terminated, argv[0] aside), its standard input and
// output on the given descriptors, its standard error on /dev/null (its messages must not reach
// the register's screen), no other descriptor of the register, and the signals the register
// ignores or blocks back at their defaults. pid gets its process id; false when it could not
// be started.
bool startChildProgram(const char* program, const char* const* arguments, int input, int output,
                       int& pid);
