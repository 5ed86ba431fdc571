#!/bin/bash
# The bundled example program.
cp -r "$CASE_SOURCE/../../../examples/." .
