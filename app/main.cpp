// Process entry point.
#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    std::puts("Corvane: the program is not complete yet; only its foundation is built.");
    return 0;
}
