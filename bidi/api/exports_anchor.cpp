// The shared library's own translation unit; every export lives in the api archive linked whole.
