#include <cstdio>
int main() { std::puts("varnok"); return 0; }
