/* Writes the TrueType data of a WOFF2 font, as FreeType unpacks it, to a file: the icon font
 * ships uncompressed, as unpacking it took the program's start 50-75 ms each time a face of it
 * opened.
 *
 *   cc -O2 -o woff2_to_ttf woff2_to_ttf.c $(pkg-config --cflags --libs freetype2)
 *   ./woff2_to_ttf in.woff2 out.ttf
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>

int main(int argc, char **argv)
{
    FT_Library library;
    FT_Face face;
    if (argc != 3) {
        fprintf(stderr, "usage: %s in.woff2 out.ttf\n", argv[0]);
        return 2;
    }
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        fprintf(stderr, "%s: not a font FreeType opens\n", argv[1]);
        return 1;
    }
    /* Once opened, a WOFF2 face reads from the unpacked data in memory. */
    const FT_Stream stream = face->stream;
    if (stream->base == NULL || stream->size < 4) {
        fprintf(stderr, "%s: no unpacked data\n", argv[1]);
        return 1;
    }
    FILE *out = fopen(argv[2], "wb");
    if (out == NULL || fwrite(stream->base, 1, stream->size, out) != stream->size ||
        fclose(out) != 0) {
        fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
