// The program each layer's library is linked into, whole, with only the
// libraries of the layers it names (CMakeLists.txt, morva_layer): it links
// when every symbol the layer uses comes from those layers. It is never run.
int main() { return 0; }
