// The cutting library. Each concern of the library lives in its own file beside this one.
