// The game. Everything happens in the shell's GameMain.
#include "shell/shell.h"

int main() { return GameMain(); }
