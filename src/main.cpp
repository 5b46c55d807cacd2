#include "lib.hpp"
#include "transom/failure.hpp"

int main() { return transom::run_main(&tavelo::run); }
