/*
 * Passes the process arguments to Entry::main and returns its status.
 */
#include "shell/entry.h"

int main(int argc, char** argv) { return tessaline::Entry::main(argc, argv); }
