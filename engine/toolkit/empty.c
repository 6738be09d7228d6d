/* The shared library is made of quorvel_objects alone. */
