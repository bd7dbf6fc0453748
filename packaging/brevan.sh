#!/bin/sh
# The brevan command of the installed program.
exec /usr/lib/brevan/brevan "$@"
