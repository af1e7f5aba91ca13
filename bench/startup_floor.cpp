// The floor for the start-up benchmark: loads and binds the libraries named on the command line
// (those zex loads, listed by bench_startup) and ends, so that its start-up is the loading that
// zex cannot avoid. Run by bench_startup.
#include <dlfcn.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL);
  return 0;
}
