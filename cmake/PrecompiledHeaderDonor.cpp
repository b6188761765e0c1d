// Compiled only to make the precompiled headers that the other targets reuse.
int main() { return 0; }
