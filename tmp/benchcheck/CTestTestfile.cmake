# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/tmp/benchcheck
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("libzw/c")
subdirs("libveltgqtkrs")
subdirs("src/cpp")
subdirs("tests")
subdirs("bench")
