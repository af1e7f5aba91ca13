// Runs the EPUB checker over many books in one Java start: each argument is a book, and each
// result is printed as "RESULT <path> ok" or "RESULT <path> failed" after the checker's messages.
public class EpubCheckBatch {
  public static void main(String[] args) {
    int failed = 0;
    for (String path : args) {
      boolean ok = new com.adobe.epubcheck.api.EpubCheck(new java.io.File(path)).validate();
      System.out.println("RESULT " + path + (ok ? " ok" : " failed"));
      System.out.flush();
      if (!ok) failed++;
    }
    System.exit(failed == 0 ? 0 : 1);
  }
}
