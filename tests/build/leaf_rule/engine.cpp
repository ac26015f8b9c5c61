// Returns the fixed value 1, with no inputs or state of its own.
int engineSymbol() { return 1; }
