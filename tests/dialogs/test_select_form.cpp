// The filter condition dialog (filled in below).
