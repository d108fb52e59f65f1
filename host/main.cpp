// qvhost: the host application that loads the responsible-person maintenance module.

#include "host/Host.h"

int main(int argc, char** argv) { return RunHost(argc, argv); }
