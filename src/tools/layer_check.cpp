// Links one layer whole with only the layers it may use: the link fails if
// anything in it calls into a layer above it or beside it.
int main()
{
    return 0;
}
