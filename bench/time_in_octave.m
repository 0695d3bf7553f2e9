% time_in_octave (WHAT, RUNS, MIN_TIME, BUDGET, FILE...)
%
% Times repeated calls in Octave, on arrays read from .mat files (one
% variable each), for the comparison with other tools. Prints "time S" for
% each call, S in seconds; only the call is timed. The plug-ins' runs also
% print "sum S", the sum of the first call's result. Makes RUNS calls, and
% more (up to ten times as many) while the calls made took less than
% MIN_TIME seconds, but none once they took BUDGET; always makes one. The
% plug-ins and bwlabel must be on the path.
%
%   WHAT 'marker_flood', FILEs markers and mask: marker_flood_mex, one result.
%   WHAT 'fragment_merge', FILE labels: fragment_merge_mex.
%   WHAT 'bwlabel_windows', FILE labels: bwlabel alone, on the same windows
%     and with the same arguments as fragment_merge_mex gives it, one call
%     per label (each label's bounding box grown by a pixel and clipped,
%     true where the label lies); also prints "windows N".
%   WHAT 'fragment_merge_profiled', FILE labels: fragment_merge_mex under
%     Octave's profiler; "time S" is then the time the profiler gives the
%     bwlabel calls made inside the call, and "whole S" the call's own.
function time_in_octave (what, runs, min_time, budget, varargin)
  args = cellfun (@read_only_variable, varargin, "UniformOutput", false);
  switch (what)
    case "marker_flood"
      call = @() marker_flood_mex (args{1}, args{2});
    case "fragment_merge"
      call = @() fragment_merge_mex (args{1});
    case "fragment_merge_profiled"
      call = @() profiled_repair (args{1});
    case "bwlabel_windows"
      windows = label_windows (args{1});
      printf ("windows %d\n", numel (windows));
      call = @() label_each (windows);
    otherwise
      error ("time_in_octave: unknown work %s", what);
  endswitch
  spent = 0;
  run = 0;
  while (run == 0 || (spent < budget && (run < runs || (spent < min_time && run < 10 * runs))))
    run += 1;
    start = tic ();
    result = call ();
    seconds = toc (start);
    if (run == 1 && any (strcmp (what, {"marker_flood", "fragment_merge"})))
      printf ("sum %d\n", sum (double (result(:))));
    endif
    if (strcmp (what, "fragment_merge_profiled"))
      printf ("whole %.9f\n", result(2));
      seconds = result(1);
    endif
    clear result;
    printf ("time %.9f\n", seconds);
    fflush (stdout);
    spent += seconds;
  endwhile
endfunction

function value = read_only_variable (file)
  s = load (file);
  names = fieldnames (s);
  value = s.(names{1});
endfunction

function windows = label_windows (image)
  [M, N] = size (image);
  at = find (image);
  [r, c] = ind2sub ([M, N], at);
  [labels, ~, k] = unique (image(at));
  r0 = max (accumarray (k, r, [], @min) - 1, 1);
  r1 = min (accumarray (k, r, [], @max) + 1, M);
  c0 = max (accumarray (k, c, [], @min) - 1, 1);
  c1 = min (accumarray (k, c, [], @max) + 1, N);
  windows = cell (numel (labels), 1);
  for j = 1:numel (labels)
    windows{j} = image(r0(j):r1(j), c0(j):c1(j)) == labels(j);
  endfor
endfunction

function pieces = label_each (windows)
  neighbour_rule = 4;
  pieces = 0;
  for j = 1:numel (windows)
    [components, count] = bwlabel (windows{j}, neighbour_rule);
    pieces += count;
  endfor
endfunction

function seconds = profiled_repair (image)
  profile clear;
  profile on;
  repaired = fragment_merge_mex (image);  # the plug-in refuses a call that asks for no result
  profile off;
  table = profile ("info").FunctionTable;
  names = {table.FunctionName};
  seconds = [sum([table(strcmp (names, "bwlabel")).TotalTime]), ...
             sum([table(strcmp (names, "fragment_merge_mex")).TotalTime])];
endfunction
