#pragma once

// The benchmarks' source folder (bench/ of the checkout), from a small
// generated file instead of a definition on every compile line, so that a
// compiler cache serves a clone in another folder.
const char* BenchSourceDir();
