## A user's own bwlabel earlier on the path answers in place of the image
## package's: fragment_merge_mex must refuse what it cannot use, and report
## a failing one, instead of indexing with its answer.
function fragment_merge_labeller_test ()
  dir = tempname ();
  mkdir (dir);
  answers = {
    "l = zeros (size (bw)) + 7; n = 2;",                 # component above the count
    "l = zeros (size (bw)); n = -1;",                   # negative count
    "l = zeros (size (bw)); n = 1.5;",                  # fractional count
    "l = zeros (size (bw), 'int32'); n = 2;",           # wrong class
    "l = zeros (3); n = 0;",                            # wrong size
    "error ('bwlabel:broken', 'broken');",              # fails
    "l = double (bw); l(3, 1) = 2; n = 2;",             # a piece off the mask
    "l = ones (size (bw)); n = 1;",                     # the whole window one piece
    "l = zeros (size (bw)); n = 0;",                    # mask pixels in no piece
  };
  addpath (dir);
  unwind_protect
    for k = 1:numel (answers)
      fid = fopen (fullfile (dir, "bwlabel.m"), "w");
      fprintf (fid, "function [l, n] = bwlabel (bw, conn)\n  %s\nend\n", answers{k});
      fclose (fid);
      clear bwlabel
      expect_error ("x = fragment_merge_mex (uint8 ([1 0 1 0; 0 0 1 0; 0 0 0 0]));", "Error occurred in Matlab bwlabel.\n");
    endfor
    ## A piece put on another label's pixel would erase that pixel.
    fid = fopen (fullfile (dir, "bwlabel.m"), "w");
    fprintf (fid, "function [l, n] = bwlabel (bw, conn)\n  l = double (bw); l(2, 1) = 2; n = 2;\nend\n");
    fclose (fid);
    clear bwlabel
    expect_error ("x = fragment_merge_mex (uint8 ([1 1 0 1; 2 0 0 0; 0 0 0 0]));", "Error occurred in Matlab bwlabel.\n");
  unwind_protect_cleanup
    rmpath (dir);
    clear bwlabel
  end_unwind_protect
  ## A well-formed answer is used as it stands.
  fid = fopen (fullfile (dir, "bwlabel.m"), "w");
  fprintf (fid, "function [l, n] = bwlabel (bw, conn)\n  l = double (bw); l(:, 3) = 2 * bw(:, 3); n = 2;\nend\n");
  fclose (fid);
  addpath (dir);
  clear bwlabel
  unwind_protect
    expect_same (fragment_merge_mex (uint8 ([1 0 1 0; 0 0 1 0; 0 0 0 0])), int32 ([0 0 1 0; 0 0 1 0; 0 0 0 0]),
                 "user's labeller");
  unwind_protect_cleanup
    rmpath (dir);
    clear bwlabel
    confirm_recursive_rmdir (false, "local");
    rmdir (dir, "s");
  end_unwind_protect
  printf ("fragment_merge_mex: labeller answers checked\n");
endfunction
