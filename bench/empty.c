/* The floor of any process: an empty program, linked static like the plugin. */
int main(void) { return 0; }
