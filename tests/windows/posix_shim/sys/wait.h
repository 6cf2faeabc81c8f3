#pragma once
// _pclose gives the command's exit code itself on Windows.
#define WIFEXITED(status) 1
#define WEXITSTATUS(status) (status)
