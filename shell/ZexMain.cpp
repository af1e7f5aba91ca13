// Entry point of zex.
#include <cstdio>

int main(int argc, char** argv) {
  std::puts("zex: the document window is not built yet.");
  return 0;
}
