# benchmarks of the core
