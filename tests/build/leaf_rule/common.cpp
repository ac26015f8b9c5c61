// Returns the fixed value 2, with no inputs or state of its own.
int commonSymbol() { return 2; }
