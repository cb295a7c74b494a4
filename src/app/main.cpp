/*
 * Hands the command line to runHost and exits with its result.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return nuvrel::runHost(argc, argv); }
