/*
 * Finds the command named by the first argument in a linked list that the Command constructors
 * fill before main runs, and prints every usage line if none matches.
 */
#include "tools/vqtool/VqTool.h"

#include <cstdio>
#include <cstring>

namespace vq::tool {

// Being inside a function, the head is ready whichever file's constructor runs first.
static Command*& Head() {
  static Command* head = nullptr;
  return head;
}

Command::Command(const char* n, const char* u, CommandMain m) : name(n), usage(u), main(m), next(Head()) {
  Head() = this;
}

}  // namespace vq::tool

int main(int argc, char** argv) {
  using vq::tool::Command;
  if (argc >= 2) {
    for (Command* c = vq::tool::Head(); c; c = c->next)
      if (std::strcmp(c->name, argv[1]) == 0) return c->main(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "usage: vqtool COMMAND ...\n");
  for (Command* c = vq::tool::Head(); c; c = c->next) std::fprintf(stderr, "  vqtool %s %s\n", c->name, c->usage);
  return 2;
}
