#include <cstdio>

int main() {
    std::puts("Korvix: the game's rules are built; its window comes next.");
    return 0;
}
