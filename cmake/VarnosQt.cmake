# Qt 6 for the two programs.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Charts Test)
set(CMAKE_AUTOMOC ON)
