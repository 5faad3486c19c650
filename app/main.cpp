// The ondaria program: serve the portal, create the databases, seed data, print launch links.
#include <iostream>

int ondaria_main(int argc, char** argv);

int main(int argc, char** argv) {
    return ondaria_main(argc, argv);
}
